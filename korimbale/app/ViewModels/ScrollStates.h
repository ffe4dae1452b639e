#pragma once

#include "../Utils/Reactive/Published.h"

#include <memory>
#include <optional>

namespace korimbale
{

/** The one-flag state of a scroller, carried on the scroll streams. */
struct ScrollInfo
{
    bool isScrolledByUser = false;
    bool operator== (const ScrollInfo&) const = default;
};

/** The position one scroll container is bound to: writing an offset into it
    scrolls that container (its view listens). One axis per holder: x for the
    timeline, y for the lanes and the header column. */
class ScrollPositionHolder
{
public:
    Signal<> changed;
    /** The last offset asked for; none until something scrolls from code. */
    Published<std::optional<double>> position { std::nullopt, changed };

    void scrollTo (double offset) { position = offset; }
};

/** A vertical scroll container's state: the lanes' or the header column's. */
class VerticalScrollState
{
public:
    Signal<> changed;
    const std::shared_ptr<ScrollPositionHolder> positionHolder = std::make_shared<ScrollPositionHolder>();
    Published<bool> isScrolledByUser { false, changed };
};

/** The timeline's horizontal scroll container, whose offset the ruler rows
    and the cursor marker follow. */
class HorizontalScrollState
{
public:
    Signal<> changed;
    const std::shared_ptr<ScrollPositionHolder> positionHolder = std::make_shared<ScrollPositionHolder>();
    Published<bool> isScrolledByUser { false, changed };
    /** Points from the content's left edge. */
    Published<double> offset { 0.0, changed };
};

} // namespace korimbale
