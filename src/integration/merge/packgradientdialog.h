#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

// "渐变色配置": the start and end colours of the update dialog's progress
// gradient and background gradient (apkmerge.ini). Opens on the stored
// colours; a pick starts from the row's colour and a cancelled pick keeps
// it. Save writes all four keys (a colour never set stays "0").
class packgradientdialog : public QDialog
{
    Q_OBJECT

public:
    explicit packgradientdialog(QWidget* parent = nullptr);

    // The four colours in row order (process start, process end,
    // background start, background end); empty when not set.
    QStringList colors() const;

private slots:
    void on_pb_pbar_process_start_clicked();
    void on_pb_pbar_process_end_clicked();
    void on_pb_pbar_background_start_clicked();
    void on_pb_pbar_background_end_clicked();
    void on_button_save_clicked();

private:
    enum Row { ProcessStart, ProcessEnd, BackgroundStart, BackgroundEnd, RowCount };
    void pick(int row);
    void paintSwatch(int row);

    QString m_colors[RowCount];
    QLineEdit* m_swatches[RowCount] = {};
};
