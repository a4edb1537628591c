#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemModel;

// The linkage page refuses to upload a package whose file name holds Chinese
// characters or white space when only the subpackaging step (column 6, with or
// without column 8) is chosen: such a waiting row (state 0) is turned to
// "禁止上传" (state 1). The rule watches the model and is decided whenever a
// row is added or changed, so the model holds the verdict whether or not the
// row was ever on screen. A forbidden row stays forbidden; the page removes it.
class LinkageUploadRule : public QObject
{
    Q_OBJECT
public:
    enum Column {
        PathColumn = 0,
        StateColumn = 3,
        FirstChoiceColumn = 4,   // mask bit 1
        SecondChoiceColumn = 6,  // mask bit 2
        ThirdChoiceColumn = 8,   // mask bit 4
    };
    static constexpr int kWaiting = 0;
    static constexpr int kForbidden = 1;

    // The rule of `model`, made (as the model's child) on the first call and
    // applied to every row at once.
    static LinkageUploadRule* install(QAbstractItemModel* model);

    // True when the file name holds a CJK ideograph (U+4E00 to U+9FA5) or a
    // white-space character.
    static bool nameIsUnsafe(const QString& filePath);
    static int choiceMask(bool first, bool second, bool third);
    // True when a row in `state` with these choices must be forbidden.
    static bool forbids(const QString& filePath, int mask, int state);
    // Decides the rule for `row`; true when it turned the row to forbidden.
    static bool applyToRow(QAbstractItemModel* model, int row);

    QAbstractItemModel* model() const { return m_model; }

private:
    explicit LinkageUploadRule(QAbstractItemModel* model);
    void applyToRows(int first, int last);
    void applyToAll();

    QPointer<QAbstractItemModel> m_model;
};
