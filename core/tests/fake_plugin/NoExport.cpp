// A library that loads but has no plug-in export.
extern "C" int FakeNoExportValue() { return 42; }
