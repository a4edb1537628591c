#pragma once

#include <QtTest>

// How long a test waits for something the console does on its own time (a
// timer's tick, a reply, a box from another thread). QtTest's QTRY_ macros
// give up after 5 s, which a machine with every core busy can exceed; a wait
// ends as soon as its condition holds, so only a failing test waits this long.
constexpr int kPatienceMs = 60000;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, kPatienceMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, kPatienceMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, kPatienceMs)
