#pragma once
// The server program's entry: one server per working folder (the current
// folder at start), the window layer (a windowing back end when a display
// is there and "--headless" is not given, the console otherwise), the main
// window and its loop. SIGINT and SIGTERM close the main window as its
// close button would.
//
// Standard output gets every line of the window's log (UTF-8), ADMIN's
// password when a new shop drew it, and, once the client link listens,
// "listening on <address>:<port>" with the address it is bound to (0.0.0.0
// followed by "(every interface: ...)" and the interfaces' addresses when it
// listens on all of them). A refused start ends with exit code 1, and so do
// a second copy in the folder (after asking the first to come forward, with
// its reason on the error stream) and, without a window, a client link that
// cannot listen.
int runServer(int argc, char** argv);
