#pragma once

#include <memory>

class AnalyzeImage;
class CurrentSettings;
class MainWindow;
class SetupSettings;
class ViewSettings;

// The process-wide single instances, made by start-up in this order. Callers
// reach them by name at the moment of use and never keep their own reference:
// a language switch replaces analyze_image.
extern std::unique_ptr<SetupSettings> setup_settings;
// How the user set up the results view (view.ini), made beside setup_settings.
extern std::unique_ptr<ViewSettings> view_settings;
extern MainWindow* window;
extern std::unique_ptr<AnalyzeImage> analyze_image;
extern std::unique_ptr<CurrentSettings> current_settings;
