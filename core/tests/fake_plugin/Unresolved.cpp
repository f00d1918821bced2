// A library that needs a symbol nothing defines: loading it with every symbol bound fails.
extern "C" int MqSymbolThatNobodyDefines(int);
extern "C" int FakeUnresolvedValue() { return MqSymbolThatNobodyDefines(1); }
