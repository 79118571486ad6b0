#pragma once
// The CSSLayout.Native family: 75 static internal calls ("QueltEngine.CSSLayout.Native::CSSNodeNew"
// and the rest, in the order of QUELT_CSS_LAYOUT_OPERATIONS) that forward to the installed layout
// engine. Neither the core registrar table nor any module's entry runs this registrar, and the
// shipped core assembly leaves the family's declarations out, so no script reaches a name nothing
// binds; a build that brings the layout engine would declare them and run this registrar from the
// module that uses the engine. Main thread.

/// Registers the family's 75 names, once each, in the engine table's order.
void RegisterCSSLayoutBindings();
