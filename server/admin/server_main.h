#pragma once
// The server program's entry: one server per working folder (the current
// folder at start), the window layer (a windowing back end when a display
// is there and "--headless" is not given, the console otherwise), the main
// window and its loop. SIGINT and SIGTERM close the main window as its
// close button would.
//
// Standard output gets every line of the window's log (UTF-8) and, once the
// client link listens, "listening on <address> (port <n>)". A refused start
// ends with exit code 1; a second copy in the folder with 0 after asking the
// first to come forward.
int runServer(int argc, char** argv);
