// Documents that end off the window's thread. A document closed while its
// link still has requests queued (a read the user gave up, the logout the
// close itself sends) does not wait for them: the whole document, with its
// connection, its protocol object and every buffer those requests write, goes
// to a closer thread, which lets the link run what is queued (the logout
// last), then destroys the document, whose release of the link ends the
// worker.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>

class CDocument;
namespace Lib_Connections {
class IConnection;
}

namespace Lib_DocClose {

// How long leaving the program waits for the closers still running: a
// logout goes out in a few milliseconds; a device that keeps a request
// waiting is not waited for.
inline constexpr std::chrono::milliseconds kExitWait{1000};

// Starts the closer of `doc`, whose link is `link`. Nothing on the window's
// thread may reach the document any more.
void EndOffWindowThread(std::unique_ptr<CDocument> doc, std::shared_ptr<Lib_Connections::IConnection> link);

// The closers still running.
std::size_t Running();

// Waits at most `bound` for the closers still running; true when none is left.
bool WaitForClosers(std::chrono::milliseconds bound);

}  // namespace Lib_DocClose
