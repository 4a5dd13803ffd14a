// The write command's handler; its work arrives with the flashing job. Until then it does nothing.
#include "app/main_form.h"

namespace korvalin {

void TMainForm::btnLoadClick() {}

}  // namespace korvalin
