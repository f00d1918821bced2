// Filled as the core is built.
