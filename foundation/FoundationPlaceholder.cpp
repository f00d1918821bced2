// Filled as the foundation is built.
