#pragma once

class QWidget;

// Layout rules and stored window positions are in twips (1/1440 inch); widgets take pixels.
// The conversion follows the logical DPI of the screen: 15 twips a pixel at 96 DPI.
namespace Twips {

double twipsPerPixelX(const QWidget* widget = nullptr);
double twipsPerPixelY(const QWidget* widget = nullptr);

int toPixelsX(double twips, const QWidget* widget = nullptr);
int toPixelsY(double twips, const QWidget* widget = nullptr);
double fromPixelsX(int pixels, const QWidget* widget = nullptr);
double fromPixelsY(int pixels, const QWidget* widget = nullptr);

} // namespace Twips
