#pragma once
// The outside invoice programs' hand-over folder: the files the till
// leaves there for them and how they are started.
//
// The folder is a setting of the terminal (client.ini "invoicePrinterFolder",
// default "Bravik" in the program folder); the programs' file names are
// settings too. Files are plain lines, each ended by CR LF, in the till's
// own text encoding; each is written beside its place first and renamed
// over it, so a program started afterwards never reads half a file. A
// program is started without a shell and without arguments, and not
// waited for.
#include <string>
#include <vector>

// The hand-over folder.
std::string invoiceProgramFolder();
// A file (or program) of that folder.
std::string invoiceProgramPath(const std::string& name);
// The invoice-edit program (invoice cancels and blank-range returns).
std::string invoiceEditProgramPath();

bool pathExists(const std::string& path);

// Writes the lines, each ended by CR LF; false when the file could not be
// written whole (nothing is left at `path` then, or its old content).
bool writeHandOverFile(const std::string& path, const std::vector<std::string>& lines);

// Starts the program; false when it could not be started.
bool startInvoiceProgram(const std::string& path);
