// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lista.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

namespace {

// A read-only list of the form: named by its label, as the entries are, with its value as its
// value. Qt's own interface gives the value as the name on Linux, which leaves a screen reader
// that reads the name no way to say what the list is for. Its child is the open list, as in Qt's.
class AccesibleLista : public QAccessibleWidget {
public:
    explicit AccesibleLista(Lista* lista) : QAccessibleWidget(lista, QAccessible::ComboBox) {}

    QString text(QAccessible::Text tipo) const override
    {
        if (tipo == QAccessible::Value)
            return lista()->currentText();
        return QAccessibleWidget::text(tipo);
    }
    QAccessible::State state() const override
    {
        QAccessible::State estado = QAccessibleWidget::state();
        estado.expandable = true;
        estado.hasPopup = true;
        estado.expanded = lista()->view()->isVisible();
        estado.collapsed = !estado.expanded;
        return estado;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int indice) const override
    {
        return indice == 0 ? QAccessible::queryAccessibleInterface(lista()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* hijo) const override
    {
        return hijo != nullptr && hijo->object() == lista()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& accion) override
    {
        if (accion != showMenuAction() && accion != pressAction()) {
            QAccessibleWidget::doAction(accion);
            return;
        }
        if (lista()->view()->isVisible())
            lista()->hidePopup();
        else
            lista()->showPopup();
    }

private:
    Lista* lista() const { return static_cast<Lista*>(widget()); }
};

QAccessibleInterface* fabrica(const QString& clase, QObject* objeto)
{
    return clase == QLatin1String("Lista") ? new AccesibleLista(static_cast<Lista*>(objeto)) : nullptr;
}

} // namespace

Lista::Lista(QWidget* padre) : QComboBox(padre)
{
    // The first list makes Qt ask for the interface above before its own for a combo box.
    static const bool accesible = [] {
        QAccessible::installFactory(fabrica);
        return true;
    }();
    (void)accesible;
    // Rows drawn as a list's rows, in the style sheet's selection colours; Qt's own rows for this
    // style are menu items, which mark the value with a thin frame or a check mark.
    setItemDelegate(new QStyledItemDelegate(this));
}

void Lista::showPopup()
{
    QComboBox::showPopup();
    // Qt leaves the value as the list's current item, marked by a thin grey frame only; until the
    // pointer moves over the list, nothing shows which entry is the one chosen.
    const QModelIndex actual = model()->index(currentIndex(), modelColumn(), rootModelIndex());
    if (actual.isValid())
        view()->selectionModel()->select(actual, QItemSelectionModel::ClearAndSelect);
}
