#pragma once

#include <QString>

#include <functional>

// Ends the console while a box is open, as Ctrl-C, TERM or a closed terminal
// do (TerminationSignals): every event loop of the GUI thread returns, the
// box's own among them, without a click, and a loop started later returns at
// once. Use it to show that a question ended so is no yes:
//
//     QString shown;
//     QVERIFY(endConsoleAtFirstBox([&] { page.on_allconfirm_clicked(); }, &shown));
//     QCOMPARE(shown, QStringLiteral("确认替换所有渠道资源？"));
//     ... nothing was written, deleted, released or sent ...
//
// `act` runs from the main loop, as a click's slot does. Returns once it has
// returned and the main loop has ended, true when a box opened meanwhile (its
// texts in `shown`, one per line). GUI thread, with no event loop running.
bool endConsoleAtFirstBox(const std::function<void()>& act, QString* shown = nullptr);
