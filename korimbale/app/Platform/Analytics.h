#pragma once

#include "../Utils/Json.h"

#include <memory>
#include <string>

namespace korimbale
{

/** Where the application layer's analytics events go: an event name and its
    properties (text keys, any values). The account subsystem installs the
    real tracking service; until then events go nowhere. Never put a key, a
    token, a full path or a level other than in dB into the properties. */
class Analytics
{
public:
    virtual ~Analytics() = default;
    virtual void track (const std::string& event, const json::OrderedJson& properties) = 0;

    static Analytics& shared();
    static void setShared (std::shared_ptr<Analytics> analytics);
};

} // namespace korimbale
