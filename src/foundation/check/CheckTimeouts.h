#pragma once

#include "foundation/check/HelperTool.h"

// Time-outs of one file-check coordinator and its workers. Pages keep the
// defaults; tests shorten them to see a hanging tool killed.
struct CheckTimeouts {
    int probeMs = kProbeTimeoutMs;
    int zipTestMs = kZipTestTimeoutMs;
};
