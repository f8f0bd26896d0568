/*
 * Builds a QML engine and an offscreen window, creates a snippet of QML inside it, and lets a test
 * resize, search and click the result. The constructor prepares theme, scope, module and
 * translations before any body loads; load() then creates the root, fill() sizes it and show()
 * lets its events run. A failed load leaves root null and says why in error. The destructor takes
 * the QML apart while the warning collector still listens, then reports what was printed.
 */
#include "qml_scene.h"

#include "core/util/time_source.h"
#include "ui/kit/qml_module.h"

#include "run_task.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace loomtide::test {

QmlScene::QmlScene(LocaleSettings& locale)
    : m_translations(std::make_unique<TranslationProvider>(locale)), m_theme(std::make_unique<AppTheme>(nullptr)),
      m_snackBars(std::make_unique<SnackBarMessenger>(systemTime())), m_engine(std::make_unique<QQmlEngine>()),
      m_window(std::make_unique<QQuickWindow>()), translations(*m_translations), theme(*m_theme),
      snackBars(*m_snackBars), scope(m_scope), engine(*m_engine), window(*m_window)
{
    // The style is the process's, set before the first QML that imports the controls (once: Qt
    // complains when it is set again later).
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    theme.setThemes(placeholderThemeColors(ThemeBrightness::light), placeholderThemeColors(ThemeBrightness::dark),
                    ThemeBrightness::light);
    // The scope gets addresses, so theme and messenger must outlive the engine; they are declared
    // before it and thus destroyed after it.
    scope.theme = &theme;
    scope.snackBars = &snackBars;
    WindowScope::install(engine, &scope);
    registerQmlModule(engine);
    translations.install(engine);
}

QmlScene::QmlScene(const QByteArray& body, QSize size, const QVariantMap& properties) : QmlScene()
{
    // A failed load does not throw: the window stays hidden, and the test has to check root.
    if (!load(body, size, properties)) return;
    fill();
    show();
}

QmlScene::~QmlScene()
{
    // Root, window, engine: items go before the window that shows them and the engine that runs
    // their bindings.
    root.reset();
    m_window.reset();
    m_engine.reset();
    const QStringList printed = warnings.list();
    if (!printed.isEmpty()) ADD_FAILURE() << "QML warnings:\n" << printed.join(QLatin1Char('\n')).toStdString();
}

bool QmlScene::load(const QByteArray& body, QSize windowSize, const QVariantMap& properties)
{
    // Set before creation, so the first run of the bindings already finds these names.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        setContextProperty(it.key(), it.value());
    window.resize(windowSize);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls.Material\nimport Loomtide\n" + body, QUrl());
    // Creation is split in two so that the parent can be set in between.
    QObject* created = component.beginCreate(engine.rootContext());
    root.reset(qobject_cast<QQuickItem*>(created));
    if (root) root->setParentItem(window.contentItem());
    component.completeCreate();
    error = component.errorString();
    if (created && !root) {
        error += QStringLiteral("the body is no Item");
        // The failed cast left root empty, so nothing else owns this object.
        delete created;
    }
    return root != nullptr;
}

void QmlScene::setContextProperty(const QString& name, const QVariant& value)
{
    engine.rootContext()->setContextProperty(name, value);
}

void QmlScene::setContextProperty(const QString& name, QObject* value)
{
    engine.rootContext()->setContextProperty(name, value);
}

void QmlScene::fill(bool unlessSized)
{
    if (!root) return;
    // Width alone decides: a root with a height but no width still takes the window's size.
    if (unlessSized && root->width() > 0) return;
    root->setSize(window.size());
}

void QmlScene::show()
{
    window.show();
    drainEvents();
}

void QmlScene::resize(QSize size)
{
    window.resize(size);
    if (root) root->setSize(size);
    settle();
}

void QmlScene::settle()
{
    drainEvents();
    // processEvents() leaves deferred deletions pending outside a running event loop, so they are
    // sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<QQuickItem*> QmlScene::findAll(const QString& name, bool inWindow) const
{
    QList<QQuickItem*> out;
    QQuickItem* from = inWindow ? window.contentItem() : root.get();
    if (from) collect(from, name, out);
    return out;
}

QList<QQuickItem*> QmlScene::shownAll(const QString& name) const
{
    QList<QQuickItem*> out;
    for (QQuickItem* item : findAll(name))
        if (item->isVisible()) out << item;
    return out;
}

void QmlScene::collect(QQuickItem* from, const QString& name, QList<QQuickItem*>& out)
{
    // A parent comes before its children, so shown() returns the first match in depth-first order.
    if (from->objectName() == name && !out.contains(from)) out << from;
    for (QQuickItem* child : from->childItems())
        collect(child, name, out);
}

QPoint QmlScene::centreOf(const QQuickItem* item) const
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void QmlScene::click(const QQuickItem* item)
{
    // The click goes to a point in the window, so an item lying on top would get it instead.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(item));
    drainEvents();
}

} // namespace loomtide::test
