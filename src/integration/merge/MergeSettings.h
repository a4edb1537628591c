#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>

// apkmerge.ini below data/apkmerger: the look of the SDK's update dialog for
// the whole installation. Keys stand without a group; an empty value is
// written as "0", so "0" stands for a value never set.
//
//   color_bar, color_bar_bgd                  progress bar and its background (-k, -j)
//   color_bar_process_start/_end              progress gradient (-pcgs, -pcge)
//   color_bar_bg_start/_end                   background gradient (-bcgs, -bcge)
//   Show_Mode                                 last scale mode chosen ("0", "1", "2")
namespace MergeSettings {

inline const QString ColorBar = QStringLiteral("color_bar");
inline const QString ColorBarBackground = QStringLiteral("color_bar_bgd");
inline const QString ProcessStart = QStringLiteral("color_bar_process_start");
inline const QString ProcessEnd = QStringLiteral("color_bar_process_end");
inline const QString BackgroundStart = QStringLiteral("color_bar_bg_start");
inline const QString BackgroundEnd = QStringLiteral("color_bar_bg_end");
inline const QString ShowModeKey = QStringLiteral("Show_Mode");

inline const QString DefaultColorBar = QStringLiteral("#aebdff");
inline const QString DefaultColorBarBackground = QStringLiteral("#99ff99");

// <cwd>/data/apkmerger/apkmerge.ini
QString path();
// The six colour keys the merge timer hands to the tool, in this order.
QStringList mergeColorKeys();
// The four gradient keys in the gradient dialog's row order.
QStringList gradientKeys();

// "#rrggbb" with lower-case digits.
QString colorText(const QColor& color);
// The colour a stored value names; invalid for "0", "" or anything else
// that is not "#" and six hexadecimal digits.
QColor storedColor(const QString& value);

} // namespace MergeSettings
