#pragma once
// Ctrl-C (and a request to terminate) delivered to the event loop, where it
// is safe to close ports and end the program.

#include <functional>
#include <string>

namespace morvane {

// Runs `handler` on the event loop's thread when the user interrupts the
// program, with the exit status that a shell expects (130 for Ctrl-C, 143
// for a termination request). A second interrupt does not wait for the
// event loop, which may be held by a port whose closing never returns (an
// adapter wedged in the kernel): it writes `lastLine` to stderr and ends the
// program at once with its own status. Call once, after the application
// exists.
//
// Only a Unix build catches the interrupt. Elsewhere nothing is installed,
// and Ctrl-C ends the program the system's default way, at once, leaving the
// ports to be closed with the program's other handles.
void OnInterrupt(std::function<void(int status)> handler, std::string lastLine);

}  // namespace morvane
