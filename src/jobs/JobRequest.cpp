/*
 * Passes the map and tag to the blocking Http::Post.
 */
#include "jobs/JobRequest.h"

#include "foundation/net/Http.h"

PostResult JobRequest::post(const QString& url, int limitMs, const std::atomic<bool>* stop) const
{
    return Http::Post(url, map, tag, false, limitMs, stop);
}
