#pragma once

// The about box: the edition's logo, the product word and a link to the brand's web address.

#include <QDialog>

class HyperlinkControl;
class PictureBox;
class QLabel;
class QPushButton;

class AboutForm : public QDialog {
    Q_OBJECT
  public:
    explicit AboutForm(QWidget* parent = nullptr);

    PictureBox* Logo() const { return logo_; }
    QLabel* Label1() const { return label1_; }
    QLabel* Label2() const { return label2_; }
    QLabel* Label3() const { return label3_; }
    HyperlinkControl* HyperlinkControl1() const { return link_; }
    QPushButton* btnOK() const { return okButton_; }

  private:
    void Layout();

    PictureBox* logo_;
    QLabel* label1_;
    QLabel* label2_;
    QLabel* label3_;
    HyperlinkControl* link_;
    QPushButton* okButton_;
};
