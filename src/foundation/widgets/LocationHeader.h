#pragma once

#include <QString>

class QHBoxLayout;

// The location line at the top of a page: a marker, then `text` (rich text such
// as "您的位置：IOS热更 » <font color='#16A5FD'>IOS热更</font>"), then a stretch.
// The caller adds the layout to its page, which then owns the labels.
QHBoxLayout* addLocationHeader(const QString& text);
