;;; Uruchomienie programów Tervo_K V17
;;; Nie modyfikowaæ poni¿szych wierszy!

(foreach & '("TTBcsConsAX.Brx" "TTBcsTvk_tools.Brx" "XCBTvk.Brx" )(arxload &))
(foreach & '("_xPodst" "_xResStr" "_xUtils" "_xStand" "_xUtNext" "_xPunkty" "_xLinks" "_xDelphi" "_xVlax" "_xC" "_xEwid" "_xDzial"
   	        "_xBud" "_xMess" "_xBudow" "_xUzbrUt" "_xKomunik" "_xPokryc" "_xSelect" "_xRzezba" "_xUzbroj" "_xStruct" "_xEdycja"
   	        "_xSkal" "_xZmop" "_xDoApply" "_xArkusz" "_xWykaz" "_xRenum" "_xWarstwy" "_xKart" "_xDodatki" "_xXref" "_xLayout" "_xExtrim"
   	        "_xK1" "_xWtwice" "_xMpzp" "_xD19")
(load &))
(load "_brcad")
(tvk_init)

;;; Poni¿ej mo¿na w³¹czyæ inne programy
