// The library-database fixture of the database tests, built into this executable as well.
#include "Database/library-database.cpp"
