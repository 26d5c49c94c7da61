// The definition-model types that the current application refers to.
//
// The current application holds the definition-model application (an
// undoable object whose content is the definition model's application
// record) and answers a few questions about it: its main definition, its
// entry point, its changed flag, its hyper-period. The application model does
// not build on the definition model, so it names these types here without
// their definitions and reaches the definition model through the hook cells
// of `Application::napp_link`, which the definition model fills at start-up.
#pragma once

namespace Definition {
struct definition;
}

namespace Basictypes {
struct vertex;
}
