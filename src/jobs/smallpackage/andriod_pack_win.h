#pragma once

#include "jobs/JobUploadPage.h"

#include <QVector>

class my_model;

// The small-package page (制作小包 > 安卓分包): APKs from which the service
// splits resources out for the game to download later. The job's state
// codes: 3 being made, 4 made, 5 making failed, then 11 downloading, 12
// downloaded, 13 download failed; 21 when the job's state cannot be learnt.
// The result lands next to the package as "download_" + its name.
class andriod_pack_win : public JobUploadPage
{
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 10000;

    // `rows` is the model's own row vector.
    andriod_pack_win(int chid, my_model* model, QVector<item_data>* rows, QWidget* parent = nullptr);

    // Wires the workers and starts the upload (5000 ms) and poll (10000 ms) timers.
    void init();

    // The poller's names for this page's codes.
    static QMap<QString, int> stateMap();
    // The folder of the daily debug log, which failed rows send the user to.
    static QString logFolder();

protected:
    QString uploadPart() const override { return QStringLiteral("1"); }
    JobRequest saveRequest(const QString& fid) const override;
    QString saveUrl() const override;
    int savedState() const override;
    void refused(int row, const QString& msg) override;
    void reported(int row, int state, const QString& msg) override;
    void viewRow(int row) override;

private:
    // Opens the log folder once the box that asks for it was answered with OK.
    void showLogFolderOnOk(int answer);
};
