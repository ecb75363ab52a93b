#pragma once
// The session result window: the outcome of the session (by section when the result has
// section results), the answers with the right/wrong count, the pie chart of the points
// and the session's particulars; copy and save of a plain-text summary, unloading and
// mailing of the session data file, preview and print of the session report.
//
// ShowSessionResultWindow first sends the session data file when the test or the
// settings ask for it, then shows the window modally and frees it. What the window shows
// and allows is decided by TShowResultPresenter; the window maps it onto the layout of
// forms/ShowResultForm.ui.

#include "session/UShowResPresenter.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TShowResultForm;
}
class QAction;
class QTreeWidget;

namespace quorvina {

class TAnswerTree;
class TformTextView;

// Positions in the window's image list that the answers tree relies on.
enum : int {
    kResultWrongImage = 1,
    kResultRightImage = 2,
    kResultChosenOptionImage = 4,
    kResultPlainOptionImage = 12
};
// The image list's picture at a position (empty for one without a picture).
QPixmap ResultImage(int index);

// The roles of the answers tree's items: the node image shown (-1: none) and the state
// image.
inline constexpr int kNodeImageRole = Qt::UserRole + 1;
inline constexpr int kNodeStateRole = Qt::UserRole + 2;

class TShowResultForm final : public QDialog {
    Q_OBJECT
public:
    TShowResultForm(const TTest *test, const TSessionAccount *account, const QString &groupName,
                    QWidget *parent = nullptr);
    ~TShowResultForm() override;

    Ui::TShowResultForm *Form() const { return ui_.get(); }
    TShowResultPresenter &Presenter() { return presenter_; }

    // The plain-text summary of what the window shows (lines end with CR LF).
    QString GetResultText() const;

    // Event handlers.
    void SectionResultCBChange(int index);
    void linkSessionResultLookAtClick();
    void btnHelpClick();
    void actCopySessionResultExecute();
    void actSaveSessionResultExecute();
    void actResultUnloadSessionExecute();
    void actPreviewSessionReportExecute();
    void actPrintSessionReportExecute();
    void actResultSendEMailExecute();

    // The actions of the toolbar, in order.
    QList<QAction *> Actions() const;
    // The plain text the description view shows.
    QString DescriptionText() const { return descriptionText_; }
    // The text views docked into the two description panels.
    TformTextView *ResultDescriptionView() const { return resultView_; }
    TformTextView *TestDescriptionView() const { return purposeView_; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void LocalizeCaptions();
    void FormCreate();
    void FormShow();
    void ShowResult(const TOutcomeView &outcome);
    void FillAnswers();
    // Runs an action with every action of the window and OK disabled (a mail in flight
    // cannot be started again from inside it).
    void WhileBusy(const std::function<void()> &step);

    std::unique_ptr<Ui::TShowResultForm> ui_;
    TShowResultPresenter presenter_;
    QPointer<TformTextView> resultView_;
    QPointer<TformTextView> purposeView_;
    QString descriptionText_;
    QColor linkUnderline_;
    bool shown_ = false;
    bool busy_ = false;
};

// Copies the neutral answers tree into the tree view; without node images (tests of kinds
// 1 and 2) only the state images are drawn.
void FillAnswerTreeView(QTreeWidget *view, const TAnswerTree &tree, bool nodeImages);

// Sends the session data file when asked for, then shows the window modally. Nothing
// without a test or a session record.
void ShowSessionResultWindow(const TTest *test, const TSessionAccount *account, const QString &groupName);

// The window while ShowSessionResultWindow shows it, else nullptr.
TShowResultForm *ShowResultForm();

} // namespace quorvina
