#pragma once

#include "foundation/widgets/common_widget.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QPushButton;

// A page that queues files for upload and a server-side job (small packages,
// compression, iOS subpackaging and compression, linkage): the location line
// and the table of queued files over the row model that the main window
// keeps, with the progress bar in column 3 and the job state in column 4.
// The buttons, the upload and the polling come with each page's own work.
class UploadListPage : public common_widget
{
    Q_OBJECT

public:
    UploadListPage(QStandardItemModel* model, QWidget* parent = nullptr);

protected:
    // Lays out the page: the location line (none when empty) and the table.
    void buildUploadPage(const QString& location);
    // The form of the job pages: a grid (spacing 20, margins 10) with the
    // location line, the row of `buttons` and the table of `headers` (a
    // header without a width in `widths` is hidden), whose progress delegate
    // draws `roles` (progressbar role -> column).
    void buildUploadPage(const QString& location, const QList<QPushButton*>& buttons, const QStringList& headers,
                         const QMap<QString, int>& widths, const QMap<int, int>& roles);

    // Marks `button` busy ("文件解析中") while `pick` chooses files, and keeps
    // it so until the file check has answered once for each of them. Nothing
    // chosen: the button is back at once.
    QStringList pickFilesForCheck(QPushButton* button, const std::function<QStringList()>& pick);
    // One chosen file has its answer (a row, a refusal or a notice); the
    // button comes back with the last one.
    void countCheckAnswer();

private:
    QPointer<QPushButton> m_checkButton;
    int m_checkFiles = 0;
    int m_checkAnswers = 0;
};
