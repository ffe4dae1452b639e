#pragma once

#include <string>
#include <vector>

namespace korimbale
{

/** What the program met while it started that the person must hear about
    (a settings file that could not be read and was set aside, say): kept
    until the first window shows them. Any thread. */
namespace StartupNotices
{
struct Notice
{
    std::string title;
    std::string text;
};

void add (Notice notice);
/** The notices kept so far, in order; they are kept no more. */
std::vector<Notice> take();
} // namespace StartupNotices

} // namespace korimbale
