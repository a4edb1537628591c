#pragma once

#include <QString>

class PageControls;

// The paging bar of the job records pages after a list reply: the label
// "<page>/<count>页" as the reply gave them, and the page box on that page.
// The box lets the user type any page up to 99 (more when there are more):
// a jump past the last page loads page 1.
void showRecordPage(PageControls* paging, const QString& page, const QString& pageCount);
