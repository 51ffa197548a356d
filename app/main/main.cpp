// The program entry: the whole run happens inside the application object's run loop.
#include "app/main/AppDelegate.h"

int main(int, char**)
{
    AppDelegate app;
    const int result = engine::Application::getInstance()->run();
    app.applicationWillTerminate();
    return result;
}
