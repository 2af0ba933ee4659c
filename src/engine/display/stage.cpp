#include "engine/display/stage.h"

namespace engine::display {

Stage::Stage(ContentArea area) : root_(Group::create()), area_(area) { root_->setName("stage"); }

Stage::~Stage() {
    // Everything still on the display goes inert, so handles held elsewhere see it gone.
    root_->removeSelf();
}

}  // namespace engine::display
