/*
 * Builds the project tree window and keeps it in step with the project. Every node goes through
 * addNode, which indexes it by key in m_nodes and skips a key already present or a parent not yet
 * present, so each load only adds new nodes and parents must come before their children. The
 * constructor adds the root "f" and the branches "a", "d" and "s" before any load, because every
 * loaded node hangs under one of them. An event filter on the tree and its viewport takes over
 * right presses and context menu events to show the Asset menu, with Add or Edit enabled by
 * prepareMenu.
 */
#include "ProjectTreeWindow.h"

#include "ProjectSession.h"
#include "TreeImages.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTreeWidget>

namespace korvane::tree
{

ProjectTreeWindow::ProjectTreeWindow(store::ProjectSession& session, std::function<void()> runControlSelectionCheck,
                                     QWidget* owner)
    : QMainWindow(owner, Qt::Window),
      m_session(session),
      m_controlSelectionCheck(std::move(runControlSelectionCheck)),
      m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("risk1"));
    setWindowTitle(caption());
    // Closing deletes the window, so each close ends this tree and the next window() call on
    // ProjectTree builds a new one from the project.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 700);

    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setSortingEnabled(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Mouse presses arrive at the viewport and keyboard context menu events at the tree, so both
    // need the filter.
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);
    setCentralWidget(m_tree);
    buildMenu();
    // A control (a node three levels under the Security domains branch) opens in the Statement of
    // Applicability.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // For a control, item->parent() is its objective and the objective's parent is its domain,
        // whose parent must be "d". An objective fails the test: its grandparent's parent is the
        // root "f".
        const QTreeWidgetItem* domain = item && item->parent() ? item->parent()->parent() : nullptr;
        if (domain && domain->parent() && domain->parent()->data(0, KeyRole).toString() == QLatin1String("d"))
            Q_EMIT controlActivated(item->data(0, KeyRole).toString());
    });

    // The root has a null parent key, which makes it a top-level item; it must come first, since
    // the three branches name it as their parent.
    addNode({ QStringLiteral("f"), QString(), QStringLiteral("ISMS ISO/IEC27001"), QStringLiteral("sof") });
    addNode({ QStringLiteral("a"), QStringLiteral("f"), QStringLiteral("Assets"), QStringLiteral("ass") });
    addNode({ QStringLiteral("d"), QStringLiteral("f"), QStringLiteral("Security domains"), QStringLiteral("con") });
    addNode({ QStringLiteral("s"), QStringLiteral("f"), QStringLiteral("ISMS Documents"), QStringLiteral("sco") });
    refreshtree();
    Loadtreedomains();
    loaddoc();
}

void ProjectTreeWindow::buildMenu()
{
    m_assetMenu = menuBar()->addMenu(QStringLiteral("A&sset"));
    m_assetMenu->setObjectName(QStringLiteral("Asset"));
    // Makes one action of the Asset menu with its object name and starting enabled state.
    const auto item = [this](const char* name, const QString& caption, bool enabled) {
        QAction* a = m_assetMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
        return a;
    };
    m_add = item("Add", QStringLiteral("&Add"), true);
    m_edit = item("Edit", QStringLiteral("&Edit"), false);
    item("Copy", QStringLiteral("&Copy"), false);
    item("Delete", QStringLiteral("&Delete"), false);
    item("Paste", QStringLiteral("&Paste"), false);
    QAction* exit = item("Exit", QStringLiteral("&Exit"), true);
    // Add and Edit only emit signals; ProjectTree answers both by closing this window and asking
    // for the risk editor.
    connect(m_add, &QAction::triggered, this, &ProjectTreeWindow::addRequested);
    connect(m_edit, &QAction::triggered, this, &ProjectTreeWindow::editRequested);
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

bool ProjectTreeWindow::addNode(const TreeNode& node)
{
    // A repeated key leaves the existing node, text and icon untouched and adds nothing.
    if (m_nodes.contains(node.key))
        return false;
    QTreeWidgetItem* item;
    if (node.parentKey.isNull()) {
        item = new QTreeWidgetItem(m_tree);
    } else {
        // An unknown parent key drops the node, and with it every later node that names this one
        // as parent.
        QTreeWidgetItem* parent = m_nodes.value(node.parentKey);
        if (!parent)
            return false;
        item = new QTreeWidgetItem(parent);
    }
    item->setText(0, node.text);
    item->setIcon(0, TreeImages::icon(node.image));
    item->setData(0, KeyRole, node.key);
    item->setData(0, ImageRole, node.image);
    m_nodes.insert(node.key, item);
    // Remembered only when a node was really added, so after a load that adds nothing it still
    // points at the earlier node.
    m_lastAdded = item;
    return true;
}

void ProjectTreeWindow::addNodes(const QList<TreeNode>& nodes)
{
    for (const TreeNode& node : nodes)
        addNode(node);
}

void ProjectTreeWindow::refreshtree()
{
    Loadtreedomains();
    loadtreeassets();
    loaddoc();
    if (!m_lastAdded)
        return;
    // Expands every ancestor so the newest node is visible, then scrolls to it.
    for (QTreeWidgetItem* p = m_lastAdded->parent(); p; p = p->parent())
        p->setExpanded(true);
    m_tree->scrollToItem(m_lastAdded);
}

void ProjectTreeWindow::Loadtreedomains()
{
    // The check runs first on every call, before the domains are read. Controls already in the
    // tree keep their icon, since addNode skips their keys.
    if (m_controlSelectionCheck)
        m_controlSelectionCheck();
    addNodes(TreeLoader::securityDomains(m_session.database()));
}

void ProjectTreeWindow::loadtreeassets()
{
    addNodes(TreeLoader::assets(m_session.database()));
}

void ProjectTreeWindow::loaddoc()
{
    const QList<TreeNode> documents = TreeLoader::documents(m_session.database());
    addNodes(documents);
    // A document's mark is whether it is in place now: a reload shows a status the traceability
    // register has just set or cleared. (A node of the same key elsewhere is not the document's.)
    for (const TreeNode& node : documents) {
        // Only a node found under the parent this load names is updated. This keeps a document
        // named like another node from touching that node. Example: a document loaded as "non" and
        // now in place arrives as "yes", differs from the stored image, and gets the new icon.
        QTreeWidgetItem* item = m_nodes.value(node.key);
        if (!item || !item->parent() || item->parent()->data(0, KeyRole).toString() != node.parentKey
            || item->data(0, ImageRole).toString() == node.image)
            continue;
        item->setIcon(0, TreeImages::icon(node.image));
        item->setData(0, ImageRole, node.image);
    }
}

bool ProjectTreeWindow::prepareMenu()
{
    const QTreeWidgetItem* selected = m_tree->currentItem();
    // With no current item, or a current item that is not selected, no menu shows.
    if (!selected || !selected->isSelected())
        return false;
    // Kept even when the function then returns false. The comparisons are case-sensitive: the
    // documents branch "s" does not match "S".
    m_treeid = selected->data(0, KeyRole).toString().left(1);
    // The root and the Assets branch allow Add only. Keys starting with I, P, S or W allow Edit
    // only; any other key shows no menu.
    if (m_treeid == QLatin1String("a") || m_treeid == QLatin1String("f")) {
        m_add->setEnabled(true);
        m_edit->setEnabled(false);
        return true;
    }
    if (m_treeid == QLatin1String("I") || m_treeid == QLatin1String("P") || m_treeid == QLatin1String("S")
        || m_treeid == QLatin1String("W")) {
        m_edit->setEnabled(true);
        m_add->setEnabled(false);
        return true;
    }
    return false;
}

bool ProjectTreeWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Left and middle presses pass on, so they select nodes as usual.
        if (mouse->button() != Qt::RightButton)
            return false;
        // The menu follows the node selected before the press; the press does not select another.
        if (prepareMenu())
            m_assetMenu->popup(mouse->globalPosition().toPoint());
        // A right press is consumed whether or not the menu shows.
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        // Only a keyboard request on the tree opens the menu, at the bottom-left of the current
        // item's row. Mouse requests are swallowed, since the right press has already been
        // handled.
        if (menu->reason() == QContextMenuEvent::Keyboard && watched == m_tree && prepareMenu()) {
            const QRect r = m_tree->visualItemRect(m_tree->currentItem());
            m_assetMenu->popup(m_tree->viewport()->mapToGlobal(r.bottomLeft()));
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void ProjectTreeWindow::closeEvent(QCloseEvent* event)
{
    // Emitted before the base handling, so ProjectTree drops its pointer and any modal wait ends
    // before the deletion that WA_DeleteOnClose schedules.
    Q_EMIT closed();
    QMainWindow::closeEvent(event);
}

} // namespace korvane::tree
