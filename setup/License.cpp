/*
 * Constructs the licence window by building its controls from its definition.
 */
#include "setup/License.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(TComponent* AOwner) : TForm(AOwner) { CreateWindowDefinition(); }
