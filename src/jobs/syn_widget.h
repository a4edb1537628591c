#pragma once

#include <QString>
#include <QWidget>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMovie;
class QPushButton;
class QVBoxLayout;
class mywidget;

// The resource-sync guide of a small package (or an iOS subpackage): which
// archive of split-out resources to put at the root of the game's origin
// site, the address under which they must then be reachable, and a "下载"
// button that asks the job script for the archive's link and opens it in
// the browser. Never shown itself: the caller shows buildLayout() in the
// guide's `shell`.
//
//     syn_widget guide(chid, fullResPath);
//     guide.url = g_urlSdkTrial;
//     guide.shell->initDialog("同步指引", guide.buildLayout(), QMargins(10, 0, 10, 0), QSize(800, 450));
//     connect(guide.downloadButton, &QPushButton::clicked, &guide, &syn_widget::syn_down);
//     guide.shell->execDialog();
class syn_widget : public QWidget
{
    Q_OBJECT

public:
    // The placeholder of the customer's CDN domain in the test address.
    static const QString kExampleDomain;

    syn_widget(QString chid, QString resPath, QWidget* parent = nullptr);
    ~syn_widget() override;

    // The guide's layout: the group box "资源同步" with the note, the archive
    // instruction and the button, the test address, and the animation.
    QHBoxLayout* buildLayout();

    // The job script that answers "resDownload"; the caller sets it.
    QString url;
    mywidget* shell = nullptr;
    QPushButton* downloadButton = nullptr;

    QString instructionText() const;
    QString testText() const;
    // True while a request runs (the animation plays).
    bool isAnimating() const;

public slots:
    void syn_down();

private:
    void stopAnimation();

    QString m_chid;
    QString m_resPath;
    QLabel* m_noteLabel = nullptr;
    QLabel* m_instructionLabel = nullptr;
    QLabel* m_testLabel = nullptr;
    QMovie* m_movie = nullptr;
    QLabel* m_movieLabel = nullptr;
    QGroupBox* m_groupBox = nullptr;
    QGridLayout* m_grid = nullptr;
    QHBoxLayout* m_movieRow = nullptr;
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_outer = nullptr;
};
