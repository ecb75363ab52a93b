#pragma once
// The help window: one non-modal window that shows a compiled help file (".chm") by its
// contents, its index, a topic or a context number.
//
// Everything it shows comes from inside the help file: topics, pictures and style
// sheets are read from the file (names that would leave it resolve inside it), anything
// else loads as nothing. A link inside the file ("page.htm", "../intro.htm#part",
// "ms-its:<this file>::/topic.htm") opens its topic; http, https and mailto links go to
// the desktop through the opening rule; every other link is not followed.
//
// Shown while a modal window runs, the help window becomes a child window of the modal
// one so it can be used there (FollowActiveModalWindow).

#include "shell/UChmFile.h"
#include "shell/UFormPlacement.h"

#include <QTextBrowser>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class TformHtmlHelp;
}
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvina {

// The scheme of the help file's own topics in the browser ("chm:/sub/page.htm").
inline const QString kHelpTopicScheme = QStringLiteral("chm");

// The browser of the help window: loads resources from the help file alone.
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpBrowser(QWidget *parent = nullptr);
    void SetHelpFile(const TChmFile *file) { file_ = file; }
    // A topic's address in the browser.
    static QUrl TopicUrl(const QString &topic, const QString &fragment = QString());
    QVariant loadResource(int type, const QUrl &name) override;
    // The names of resources asked for that came from outside the file (and loaded as
    // nothing), for the tests.
    const QStringList &RefusedResources() const { return refused_; }

private:
    const TChmFile *file_ = nullptr;
    QStringList refused_;
};

class TformHtmlHelp final : public QWidget {
    Q_OBJECT
public:
    explicit TformHtmlHelp(QWidget *parent = nullptr);
    ~TformHtmlHelp() override;

    QTabWidget *tabsNavigation() const;
    QTreeWidget *treeContents() const;
    QLineEdit *editKeyword() const;
    QListWidget *listIndex() const;
    THelpBrowser *browserTopic() const;
    QPushButton *btnBack() const;
    QPushButton *btnForward() const;
    QPushButton *btnHome() const;

    // Opens the help file (the same file again keeps the window as it is). False when it
    // cannot be read (the reason then is in *error).
    bool OpenFile(const QString &path, QString *error = nullptr);
    const TChmFile *HelpFile() const { return file_.get(); }

    // The contents page, with the default topic when no topic is shown yet.
    void ShowContents();
    // The index page with the keyword typed; the first entry that begins with it (letter
    // case ignored) is selected and its topic shown. False when no entry matches.
    bool ShowIndex(const QString &keyword);
    // A topic of the file ("intro.htm", "/sub/page.htm#part"); false when the file has no
    // such topic (nothing changes then).
    bool ShowTopic(const QString &topic);
    // The topic of a context number; without one, the contents page and false.
    bool ShowContext(std::uint32_t context);
    // The topic shown ("/intro.htm"), or "".
    QString CurrentTopic() const;

    // Follows a link of a topic as a click does.
    void FollowLink(const QUrl &url);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FillContents();
    void FillIndex();
    void SyncContents();
    void IndexKeywordChanged(const QString &text);
    void ShowSelectedIndexTopic();
    bool ShowTopicUrl(const QUrl &url);

    std::unique_ptr<Ui::TformHtmlHelp> ui_;
    std::unique_ptr<TChmFile> file_;
    TFormPlacement placement_;
    bool syncing_ = false;
};

} // namespace quorvina
