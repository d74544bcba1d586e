/*
 * Defines the options dialog's global instance and builds its controls.
 */
#include "viewer/Option.h"

TOptionForm* OptionForm = nullptr;

TOptionForm::TOptionForm(TComponent* AOwner) : TForm(AOwner) { CreateWindowDefinition(); }
