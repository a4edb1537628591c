#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "资源配置": styles the SDK's update dialog for one overlay folder: the
// background image (JPEG only), the progress bar's colours, the scale mode
// of the background, the gradient colours and the optional MOVANE_VERCODE,
// and builds a preview package. Accepted only through 保存, which copies a
// chosen background into the folder, emits the version and stores the bar
// colours in apkmerge.ini.
//
//     PackOverlayDialog dialog;
//     dialog.setOverlayFolder(OverlayFolder::rowDir(chid, clientChid), chid);
//     if (dialog.exec() == QDialog::Accepted) use(dialog.m_mv_version, dialog.m_show_mode);
class PackOverlayDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PackOverlayDialog(QWidget* parent = nullptr);

    void setOverlayFolder(const QString& dir, int chid);

    // The manifest writer (see OverlayFolder::setManifestChannel).
    static bool setManifestChannel(const QString& manifestPath, int mainChId, const QString& clientChId);

    // What the first bytes of an image say it is: the refusal text for
    // anything but a JPEG (empty for a JPEG).
    static QString imageRefusal(const QByteArray& head);

    int m_chid = 0;
    QString m_color_bar;
    QString m_color_bar_bgd;
    QString m_mv_version;
    QString m_show_mode = QStringLiteral("0");
    QString m_overlay_dir;
    QString m_default_bg;
    QString m_chosen_bg;

signals:
    void signal_mv_version(QString version);

private slots:
    void on_pb_main_bg_clicked();
    void on_pb_pbar_clicked();
    void on_pb_pbar_bg_clicked();
    void on_pb_save_clicked();
    void on_pushButton_2_clicked();
    void on_MV_version(bool checked);
    void on_resultReady(bool result);
    void slot_showmode();
    void slot_packgradientdialog();

private:
    void buildForm();
    void showBackground(const QString& path, const QString& mode);
    void paintSwatches();

    QLabel* m_background = nullptr;
    QLineEdit* m_barSwatch = nullptr;
    QLineEdit* m_barBackgroundSwatch = nullptr;
    QCheckBox* m_versionBox = nullptr;
    QLineEdit* m_versionEdit = nullptr;
    QLabel* m_previewState = nullptr;
};
