/*
 * Shows one compiled help file in a window with a contents tree, an index list and a topic
 * browser. OpenFile loads the file and fills the tree and the list; tree entries, index entries,
 * context numbers and links inside the file then all end in ShowTopic, which checks that the topic
 * exists and sets the browser's source. The browser in turn asks loadResource for the page and its
 * pictures, which come from the same file. SyncContents moves the tree selection to the shown
 * topic, with syncing_ keeping that selection from opening a topic again. The browser holds only a
 * raw pointer to the file that the window owns.
 */
#include "shell/fHtmlHelp.h"

#include "platform/NVShellOpen.h"
#include "shell/UFormAppearance.h"
#include "shell/UViewHelpers.h"

#include "ui_formHtmlHelp.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QTextDocument>
#include <QTreeWidget>

#include <functional>

namespace quorvina {

namespace {

// The topic name stored with each tree and list entry, fragment included; an entry that is only a
// heading holds an empty string.
constexpr int kLocalRole = Qt::UserRole;

// "page.htm#part" as its topic and its fragment.
std::pair<QString, QString> SplitFragment(const QString &local)
{
    // Cuts at the first '#': "page.htm#part" has it at position 8 and gives "page.htm" and "part".
    // Without a '#' the whole text is the topic and the fragment is empty.
    const qsizetype hash = local.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return {local, QString()};
    return {local.left(hash), local.mid(hash + 1)};
}

} // namespace

THelpBrowser::THelpBrowser(QWidget *parent) : QTextBrowser(parent)
{
    // With link opening off, a click only emits anchorClicked, so FollowLink decides about each
    // link. Switched on, the browser would load the target by itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QUrl THelpBrowser::TopicUrl(const QString &topic, const QString &fragment)
{
    // "intro.htm" with "part" becomes chm:/intro.htm#part. An empty fragment is left unset, so
    // hasFragment stays false for a plain topic.
    QUrl url;
    url.setScheme(kHelpTopicScheme);
    url.setPath(TChmFile::NormalizeTopic(topic));
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

QVariant THelpBrowser::loadResource(int type, const QUrl &name)
{
    // Never null: a null answer would let the document load local files by itself.
    const bool text = type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource ||
                      type == QTextDocument::MarkdownResource;
    // Names inside a page are relative to the page shown: "pic.gif" asked for from
    // chm:/sub/page.htm resolves to chm:/sub/pic.gif.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (file_ && url.scheme() == kHelpTopicScheme) {
        const QString topic = url.path(QUrl::FullyDecoded);
        if (text) {
            if (auto content = file_->ReadText(topic))
                return *content;
        } else if (auto bytes = file_->Read(topic)) {
            return *bytes;
        }
        // The name has the right scheme but the file holds no such topic. The answer is empty yet
        // not null, a string for text types and bytes for the rest, and the name is not counted as
        // refused.
        return text ? QVariant(QString(QLatin1String(""))) : QVariant(QByteArray(""));
    }
    refused_.append(name.toString());
    return text ? QVariant(QString(QLatin1String(""))) : QVariant(QByteArray(""));
}

// ---------------------------------------------------------------------------------------

TformHtmlHelp::TformHtmlHelp(QWidget *parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::TformHtmlHelp>()), placement_(QStringLiteral("formHtmlHelp"))
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Window);
    ui_->splitterHelp->setStretchFactor(0, 0);
    ui_->splitterHelp->setStretchFactor(1, 1);
    ui_->splitterHelp->setSizes({230, 520});
    ui_->btnBack->setEnabled(false);
    ui_->btnForward->setEnabled(false);

    THelpBrowser *browser = ui_->browserTopic;
    connect(browser, &QTextBrowser::anchorClicked, this, &TformHtmlHelp::FollowLink);
    connect(browser, &QTextBrowser::backwardAvailable, ui_->btnBack, &QWidget::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, ui_->btnForward, &QWidget::setEnabled);
    connect(browser, &QTextBrowser::sourceChanged, this, [this] { SyncContents(); });
    connect(ui_->btnBack, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(ui_->btnForward, &QPushButton::clicked, browser, &QTextBrowser::forward);
    connect(ui_->btnHome, &QPushButton::clicked, this, [this] {
        if (file_)
            ShowTopic(file_->DefaultTopic());
    });
    // Runs for selections made by mouse, keyboard or code. syncing_ filters out those made while
    // the tree is filled or follows the browser; headings without a topic leave the page as it is.
    connect(ui_->treeContents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (syncing_ || !item)
            return;
        const QString local = item->data(0, kLocalRole).toString();
        if (!local.isEmpty())
            ShowTopic(local);
    });
    connect(ui_->editKeyword, &QLineEdit::textChanged, this, &TformHtmlHelp::IndexKeywordChanged);
    connect(ui_->editKeyword, &QLineEdit::returnPressed, this, &TformHtmlHelp::ShowSelectedIndexTopic);
    connect(ui_->listIndex, &QListWidget::itemActivated, this, [this] { ShowSelectedIndexTopic(); });
    connect(ui_->btnShowIndexTopic, &QPushButton::clicked, this, &TformHtmlHelp::ShowSelectedIndexTopic);
    ApplyCommonSettings(this);
}

// Needs the complete Ui type, which the header only forward-declares.
TformHtmlHelp::~TformHtmlHelp() = default;

QTabWidget *TformHtmlHelp::tabsNavigation() const { return ui_->tabsNavigation; }
QTreeWidget *TformHtmlHelp::treeContents() const { return ui_->treeContents; }
QLineEdit *TformHtmlHelp::editKeyword() const { return ui_->editKeyword; }
QListWidget *TformHtmlHelp::listIndex() const { return ui_->listIndex; }
THelpBrowser *TformHtmlHelp::browserTopic() const { return ui_->browserTopic; }
QPushButton *TformHtmlHelp::btnBack() const { return ui_->btnBack; }
QPushButton *TformHtmlHelp::btnForward() const { return ui_->btnForward; }
QPushButton *TformHtmlHelp::btnHome() const { return ui_->btnHome; }

bool TformHtmlHelp::OpenFile(const QString &path, QString *error)
{
    if (file_ && file_->Path() == path)
        return true;
    // Opened into a local first, so a file that fails to open leaves the present one and its page
    // in place.
    std::unique_ptr<TChmFile> file = TChmFile::Open(path, error);
    if (!file)
        return false;
    // The browser's raw pointer is dropped before file_ is replaced, since the assignment destroys
    // the old file, and the new pointer is set only afterwards. Source and history are cleared as
    // well, so Back cannot lead to topics of the former file.
    ui_->browserTopic->SetHelpFile(nullptr);
    ui_->browserTopic->setSource(QUrl());
    ui_->browserTopic->clear();
    ui_->browserTopic->clearHistory();
    file_ = std::move(file);
    ui_->browserTopic->SetHelpFile(file_.get());
    const QString title = file_->Title();
    setWindowTitle(title.isEmpty() ? QFileInfo(path).completeBaseName() : title);
    FillContents();
    FillIndex();
    return true;
}

void TformHtmlHelp::FillContents()
{
    // Clearing and filling the tree can change its current item; the flag keeps the selection
    // handler from opening topics meanwhile.
    syncing_ = true;
    QTreeWidget *tree = ui_->treeContents;
    tree->clear();
    std::function<void(QTreeWidgetItem *, const std::vector<THelpNode> &)> add = [&](QTreeWidgetItem *parent,
                                                                                    const std::vector<THelpNode> &nodes) {
        for (const THelpNode &node : nodes) {
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
            item->setText(0, node.Name);
            item->setData(0, kLocalRole, node.Local());
            add(item, node.Children);
        }
    };
    if (file_)
        add(nullptr, file_->Contents());
    tree->expandAll();
    syncing_ = false;
}

void TformHtmlHelp::FillIndex()
{
    QListWidget *list = ui_->listIndex;
    list->clear();
    // Flattens the index tree into rows, four spaces of indent per level, so an entry at depth 2
    // starts with eight. The keyword search trims row texts, so the indent does not get in its
    // way.
    std::function<void(const std::vector<THelpNode> &, int)> add = [&](const std::vector<THelpNode> &nodes, int depth) {
        for (const THelpNode &node : nodes) {
            auto *item = new QListWidgetItem(QString(depth * 4, QLatin1Char(' ')) + node.Name, list);
            item->setData(kLocalRole, node.Local());
            add(node.Children, depth + 1);
        }
    };
    if (file_)
        add(file_->Index(), 0);
}

void TformHtmlHelp::ShowContents()
{
    ui_->tabsNavigation->setCurrentWidget(ui_->tabContents);
    // A topic already on show is kept. Otherwise the default topic is tried, and failing that the
    // tree is walked depth first, each entry before its children, until ShowTopic succeeds once.
    if (CurrentTopic().isEmpty() && file_) {
        if (!ShowTopic(file_->DefaultTopic())) {
            // No default topic: the first entry of the contents that the file holds.
            std::function<bool(const std::vector<THelpNode> &)> first = [&](const std::vector<THelpNode> &nodes) {
                for (const THelpNode &node : nodes)
                    if (ShowTopic(node.Local()) || first(node.Children))
                        return true;
                return false;
            };
            first(file_->Contents());
        }
    }
}

bool TformHtmlHelp::ShowIndex(const QString &keyword)
{
    ui_->tabsNavigation->setCurrentWidget(ui_->tabIndex);
    ui_->editKeyword->setText(keyword);
    // Called directly because setText emits textChanged only when the text differs; asking again
    // for the same keyword would otherwise not search again. A second run after the signal selects
    // the same row.
    IndexKeywordChanged(keyword);
    if (keyword.trimmed().isEmpty() || !ui_->listIndex->currentItem())
        return false;
    ShowSelectedIndexTopic();
    return true;
}

bool TformHtmlHelp::ShowTopic(const QString &topic)
{
    if (!file_)
        return false;
    // Takes names in several spellings: " ::/sub/page.htm#part" is trimmed, loses its "::" and
    // splits into "/sub/page.htm" and "part".
    QString name = topic.trimmed();
    if (name.startsWith(QLatin1String("::")))
        name = name.mid(2);
    const auto [path, fragment] = SplitFragment(name);
    // Checked before the browser is touched, so an unknown topic leaves the page and the history
    // unchanged.
    if (!file_->Contains(path))
        return false;
    ui_->browserTopic->setSource(THelpBrowser::TopicUrl(path, fragment), QTextDocument::HtmlResource);
    SyncContents();
    return true;
}

bool TformHtmlHelp::ShowTopicUrl(const QUrl &url)
{
    // ShowTopic expects plain names, so escapes are decoded first: "my%20page.htm" is looked up as
    // "my page.htm".
    QString topic = url.path(QUrl::FullyDecoded);
    if (url.hasFragment())
        topic += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
    return ShowTopic(topic);
}

bool TformHtmlHelp::ShowContext(std::uint32_t context)
{
    if (file_) {
        // A number whose topic is named but not held by the file ends in the contents page too,
        // just like a number without a topic.
        const QString topic = file_->TopicOfContext(context);
        if (!topic.isEmpty() && ShowTopic(topic))
            return true;
    }
    ShowContents();
    return false;
}

QString TformHtmlHelp::CurrentTopic() const
{
    // After OpenFile the source is an empty URL without the help scheme, so the result is "" until
    // a topic is shown.
    const QUrl source = ui_->browserTopic->source();
    if (source.scheme() != kHelpTopicScheme)
        return {};
    return TChmFile::NormalizeTopic(source.path(QUrl::FullyDecoded));
}

void TformHtmlHelp::FollowLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || scheme == kHelpTopicScheme) {
        // A bare "#part" or "../intro.htm" has no scheme and is completed from the page shown. If
        // no topic is shown, the result lacks the help scheme and nothing happens.
        const QUrl resolved = ui_->browserTopic->source().resolved(url);
        if (resolved.scheme() == kHelpTopicScheme)
            ShowTopicUrl(resolved);
        return;
    }
    if (scheme == QLatin1String("ms-its") || scheme == QLatin1String("its") || scheme == QLatin1String("mk")) {
        // "ms-its:file.chm::/topic.htm", "mk:@MSITStore:file.chm::/topic.htm": a topic of
        // this same file only.
        const QString text = url.scheme() + QLatin1Char(':') + url.path(QUrl::FullyDecoded);
        // For "mk:@MSITStore:file.chm::/topic.htm" the "::" is at 22. The part before it loses
        // "mk:" (3) and "@MSITStore:" (11) and leaves "file.chm"; the part after it is
        // "/topic.htm".
        const qsizetype split = text.indexOf(QLatin1String("::"));
        if (split < 0 || !file_)
            return;
        QString filePart = text.left(split).mid(scheme.size() + 1);
        if (filePart.startsWith(QLatin1String("@MSITStore:"), Qt::CaseInsensitive))
            filePart = filePart.mid(11);
        filePart.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Only the file names are compared, letter case ignored, so a link that carries a folder
        // still matches the open file. Backslashes were turned round above so that QFileInfo finds
        // the name on every platform.
        if (QFileInfo(filePart).fileName().compare(QFileInfo(file_->Path()).fileName(), Qt::CaseInsensitive) == 0)
            ShowTopic(text.mid(split + 2));
        return;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        OpenWebAddress(url.toString(QUrl::FullyEncoded));
        return;
    }
    // Any other link (local files, scripts) is not followed.
}

void TformHtmlHelp::SyncContents()
{
    // Fragments are cut from the tree entries before comparing, so the first entry in tree order
    // that names the page is selected. With no match the selection stays where it was.
    const QString current = CurrentTopic();
    if (current.isEmpty())
        return;
    syncing_ = true;
    QTreeWidgetItemIterator it(ui_->treeContents);
    QTreeWidgetItem *found = nullptr;
    for (; *it; ++it) {
        const QString local = SplitFragment((*it)->data(0, kLocalRole).toString()).first;
        if (TChmFile::NormalizeTopic(local).compare(current, Qt::CaseInsensitive) == 0) {
            found = *it;
            break;
        }
    }
    if (found) {
        ui_->treeContents->setCurrentItem(found);
        ui_->treeContents->scrollToItem(found);
    }
    syncing_ = false;
}

void TformHtmlHelp::IndexKeywordChanged(const QString &text)
{
    const QString wanted = text.trimmed();
    QListWidget *list = ui_->listIndex;
    // Clearing the keyword keeps the row selected earlier; ShowIndex therefore checks for a blank
    // keyword itself.
    if (wanted.isEmpty())
        return;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().trimmed().startsWith(wanted, Qt::CaseInsensitive)) {
            list->setCurrentRow(row);
            list->scrollToItem(list->item(row), QAbstractItemView::PositionAtTop);
            return;
        }
    }
    // Dropping the current row tells ShowIndex that nothing matched, and keeps Enter from opening
    // the previous hit.
    list->setCurrentRow(-1);
}

void TformHtmlHelp::ShowSelectedIndexTopic()
{
    const QListWidgetItem *item = ui_->listIndex->currentItem();
    if (item)
        ShowTopic(item->data(kLocalRole).toString());
}

void TformHtmlHelp::showEvent(QShowEvent *event)
{
    placement_.PlaceOnFirstShow(this);
    QWidget::showEvent(event);
}

void TformHtmlHelp::closeEvent(QCloseEvent *event)
{
    placement_.Save(this);
    event->accept();
}

} // namespace quorvina
