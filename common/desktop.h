#pragma once
// Opening documents and starting outside programs the way the desktop does,
// always without a shell: the program and each argument are passed as they
// are, so no name can turn into a command.
#include <functional>
#include <string>
#include <vector>

// Opens a document with the desktop's opener ("xdg-open"). Programs and
// tests may replace the opener.
std::function<void(const std::string& path)>& documentOpener();
// Opens the file when it exists; answers whether it did.
bool openDocumentIfExists(const std::string& path);
// Starts a program (a path) with its arguments and does not wait for it;
// false when it could not be started.
bool startProgram(const std::string& program, const std::vector<std::string>& arguments = {});
// Runs a program (a path) without arguments and waits until it ends: its
// exit status, -1 when it could not be started or did not end normally.
int runProgramAndWait(const std::string& program);
