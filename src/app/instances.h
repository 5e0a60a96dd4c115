#pragma once

#include <memory>

class AnalyzeImage;
class CurrentSettings;
class MainWindow;
class SetupSettings;

// The process-wide single instances, made by start-up in this order. Callers
// reach them by name at the moment of use and never keep their own reference:
// a language switch replaces analyze_image.
extern std::unique_ptr<SetupSettings> setup_settings;
extern MainWindow* window;
extern std::unique_ptr<AnalyzeImage> analyze_image;
extern std::unique_ptr<CurrentSettings> current_settings;
