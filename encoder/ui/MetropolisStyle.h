#pragma once

class QApplication;

namespace varnel {

// The "Metropolis UI Blue" look: a style sheet carried in the program's resources.
void applyMetropolisUiBlue(QApplication& application);

} // namespace varnel
