/*
 * Holds the form's style set and applies its sheet to the scene and its children.
 */
#include "Scene.h"

#include "Align.h"

namespace vg {

Scene::Scene(QWidget* parent) : QWidget(parent)
{
    SetAlign(this, Align::Contents);
}

void Scene::SetStyle(const StyleSet* set)
{
    style_ = set;
    setStyleSheet(set ? set->Sheet() : QString());
}

} // namespace vg
