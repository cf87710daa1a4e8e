#pragma once

#include "TreeLoader.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvane::store
{
class ProjectSession;
}

namespace korvane::tree
{

// The project tree window: the control catalogue with its applicability marks, the register's
// assets by type and the ISMS documents by type, with the Asset menu that opens the risk editor.
// A reload only adds nodes for keys that are new; nothing is removed or changed until the window is
// created anew.
class ProjectTreeWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Builds the whole tree: root and branches, refreshtree, then Loadtreedomains and loaddoc once
    // more, so the control selection check runs twice. A window of its own, over its owner.
    ProjectTreeWindow(store::ProjectSession& session, std::function<void()> runControlSelectionCheck,
                      QWidget* owner = nullptr);

    static QString caption() { return QStringLiteral("ADD/MODIFY ASSETS,CONTROLS AND ISMS DOCUMENTS"); }

    void refreshtree();
    void Loadtreedomains();
    void loadtreeassets();
    void loaddoc();

    QTreeWidget* treeView() const { return m_tree; }
    QMenu* assetMenu() const { return m_assetMenu; }
    QTreeWidgetItem* node(const QString& key) const { return m_nodes.value(key); }
    QTreeWidgetItem* lastAdded() const { return m_lastAdded; }
    const QString& treeid() const { return m_treeid; }

    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int ImageRole = Qt::UserRole + 1;

Q_SIGNALS:
    void addRequested();
    void editRequested();
    // A control was double-clicked: ref is its reference.
    void controlActivated(const QString& ref);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void addNodes(const QList<TreeNode>& nodes);
    bool addNode(const TreeNode& node);
    // The right-button rules on the first character of the selected node's key; true when the menu
    // is due.
    bool prepareMenu();

    store::ProjectSession& m_session;
    std::function<void()> m_controlSelectionCheck;
    QTreeWidget* m_tree;
    QMenu* m_assetMenu = nullptr;
    QAction* m_add = nullptr;
    QAction* m_edit = nullptr;
    QHash<QString, QTreeWidgetItem*> m_nodes;
    QTreeWidgetItem* m_lastAdded = nullptr;
    QString m_treeid;
};

} // namespace korvane::tree
