// Progress is a latest-value stream: a bar's move still waiting to be read is replaced by the same
// job's newer move, so that a slow reader sees the newest bar and never a backlog of old ones.
#pragma once

#include <algorithm>
#include <vector>

namespace korvalin {

// Queues bar at the end of waiting, or in place of the newest waiting entry of the same job when
// that entry is a bar too: what came between two moves keeps its order around them. sameJob tells
// the entries of bar's job apart from others in a shared queue; isBar tells a bar's move.
template <typename Entry, typename SameJob, typename IsBar>
void PutNewestBar(std::vector<Entry>& waiting, Entry bar, SameJob sameJob, IsBar isBar) {
    const auto newest = std::find_if(waiting.rbegin(), waiting.rend(), sameJob);
    if (newest != waiting.rend() && isBar(*newest)) {
        *newest = std::move(bar);
        return;
    }
    waiting.push_back(std::move(bar));
}

}  // namespace korvalin
