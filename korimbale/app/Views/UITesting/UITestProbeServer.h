#pragma once

#include "../../Utils/UserSocketServer.h"

#include <juce_core/juce_core.h>

namespace korimbale::uitesting
{

/** In test mode only: answers the UI tests on a local socket that only this
    user can open ($XDG_RUNTIME_DIR/korimbale-uitest-<pid>.sock, mode 0600,
    and the peer's user checked). One request line per connection:
      tree          every window's component tree as JSON
      press <id>    clicks the button with that id; {"pressed": true|false}
    The answer is one line of JSON; the work happens on the message thread. */
class UITestProbeServer
{
public:
    UITestProbeServer();
    ~UITestProbeServer();

    bool isListening() const noexcept { return server.isListening(); }
    const juce::File& getSocketFile() const noexcept { return server.getSocketFile(); }

    /** The socket a program with this process id listens on. */
    static juce::File socketFileFor (int processId);

private:
    void answer (int connection);

    UserSocketServer server;
};

} // namespace korimbale::uitesting
