#pragma once

#include "MessageLoop.h"

namespace daw::test
{

/** Delivers pending messages on this (the message) thread for about `ms`. */
inline void pumpMessages (int ms = 50)
{
    pumpMessagesFor (ms);
}

} // namespace daw::test
