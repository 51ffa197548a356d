// The program entry: the whole run happens inside the application object's run loop.
#include "app/main/AppDelegate.h"

#include "compat/foundation/ProcessMemory.h"

int main(int, char**)
{
    // Before anything large is allocated: the window, the GL driver and the first scene.
    compat::foundation::prepareStartHeap();
    AppDelegate app;
    const int result = engine::Application::getInstance()->run();
    app.applicationWillTerminate();
    return result;
}
