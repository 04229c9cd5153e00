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

namespace Twips {

// A fixed-size window: its designed size in twips, grown to what its layout needs where a larger font,
// a higher scale or a longer text would not fit. The window then keeps that size.
void fixSize(QWidget* window, double widthTwips, double heightTwips);
// A control at least its designed size in twips, and never smaller than its text needs.
void atLeast(QWidget* widget, double widthTwips, double heightTwips);

} // namespace Twips
